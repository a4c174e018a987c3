// Linked in place of puts when the linker can wrap it (see configure): the
// sort's "stack grew" line is the only console write the libraries make on
// the package's paths, and R allows none. The sort goes on either way.
extern "C" int __wrap_puts(const char *) { return 0; }
