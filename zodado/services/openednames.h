// openednames.h: the names the data-file search opened its streams by. A reader that looks for a file
// beside a stream's file (its table image) takes the name from here rather than asking the system for the
// open file's name through /proc/self/fd: the first such question costs a fresh process some 25 us while
// the kernel makes the process's entries there, more than a first load spends on anything else.
// A name is given only while it is absolute, still names the very file open on the stream, is that file's
// only name and no symbolic link: the file beside a link's target is the one wanted, and only the system's
// name of the open file gives that; so it is whenever a name is given.
#ifndef TSN_ZODADO_SERVICES_OPENEDNAMES_H
#define TSN_ZODADO_SERVICES_OPENEDNAMES_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>

namespace gl::svc {

// The stream was just opened by path (the thread keeps the last few).
void noteOpenedName(FILE *stream, const char *path);
// The name the thread's search opened stream by, into path (size bytes with its terminator): false when
// none is kept for the stream (a relative or very long name is not), it does not fit, or it no longer
// names, as its only name and without a symbolic link, the file whose status is opened (the open stream's).
bool openedNameOf(FILE *stream, const struct stat &opened, char *path, size_t size);

} // namespace gl::svc

#endif // TSN_ZODADO_SERVICES_OPENEDNAMES_H
