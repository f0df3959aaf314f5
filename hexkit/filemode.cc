// The mode column of a long directory listing.
#include <sys/stat.h>

#include "hexkit/bucomm.h"

// Turns a file mode into a listing's ten characters: a type letter, then nine permission letters,
// some of which the set-id and sticky bits replace.
void mode_string(unsigned long mode, char *str) {
  char type = '-';
  if (S_ISDIR(mode)) type = 'd';
  else if (S_ISLNK(mode)) type = 'l';
  else if (S_ISBLK(mode)) type = 'b';
  else if (S_ISCHR(mode)) type = 'c';
  else if (S_ISSOCK(mode)) type = 's';
  else if (S_ISFIFO(mode)) type = 'p';
  str[0] = type;
  static const unsigned long bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
  static const char letters[] = "rwxrwxrwx";
  for (int i = 0; i < 9; i++) str[i + 1] = (mode & bits[i]) ? letters[i] : '-';
  // Reads the x the loop left: 04755 gives rwsr-xr-x, while 04644 gives rwSr--r--.
  if (mode & S_ISUID) str[3] = str[3] == 'x' ? 's' : 'S';
  if (mode & S_ISGID) str[6] = str[6] == 'x' ? 's' : 'S';
  if (mode & S_ISVTX) str[9] = str[9] == 'x' ? 't' : 'T';
}
