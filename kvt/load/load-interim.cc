// INTERIM: weak stand-in (see load-interim.h).
#include "kvt/load/load-interim.h"

#include "kvt/defs.h"

__attribute__((weak)) oxl *remote_oxl_open(const char *) {
  error(_("Remote files need the remote target."));
}
