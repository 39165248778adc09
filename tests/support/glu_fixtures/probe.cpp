// A library that offers none of the plug-in's entry points: it stands for the libraries that
// dllregistry lists before the plug-in itself.
extern "C" __attribute__((visibility("default"))) int glu_probe_marker(void) { return 1; }
