/*
 * The exit status is whatever twice returns for the argument 2.
 */
#include "sub/hdr.h"
int main(void)
{
  return twice(2);
}
