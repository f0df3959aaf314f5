/* Stores 1 in a local and returns it as exit status. */
int main(void)
{
  int x = 1;
  return x;
}
