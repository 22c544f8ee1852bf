/* A shared object without the code image entry. */
int some_other_function(void) {
  return 1;
}
