/* Maps any nonzero a to 1, and zero to 2. */
int h(int a)
{
  return a ? 1 : 2;
}
