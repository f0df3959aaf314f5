/* Adds 0 through n - 1: 4 gives 6, 0 gives 0. */
int sum(int n)
{
  int s = 0;
  for (int i = 0; i < n; i++) s += i;
  return s;
}
