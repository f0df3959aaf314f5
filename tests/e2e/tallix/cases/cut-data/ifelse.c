/* Returns 1 for positive x, and 2 for zero or negatives. */
int f(int x)
{
  if (x > 0)
    return 1;
  else
    return 2;
}
