/* Calls g, which is only declared here, then returns 0. */
void g(void);
int main(void)
{
  g();
  return 0;
}
