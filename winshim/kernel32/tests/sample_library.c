/* A library of the kind that the programs load from the image by its Windows
   path: plain C exports, and a state that lives as long as the library stays
   loaded. */

static int g_calls;

int SampleAnswer(void) { return 42; }

/* How many times it was called since it was loaded. */
int SampleCallCount(void) { return ++g_calls; }
