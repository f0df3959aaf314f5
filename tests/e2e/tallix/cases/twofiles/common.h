/* Returns x + 1; static gives each including source its own copy. */
static int shared(int x)
{
  return x + 1;
}
