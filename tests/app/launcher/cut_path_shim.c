/* Loaded before the C library (LD_PRELOAD) into the launcher: readlink
 * fills the whole buffer, as it does for a path that it cuts short. The path
 * given has its last slash 100 bytes before the end, so that a launcher that
 * took it for whole would look for its programs in a folder of that path. */
#define _GNU_SOURCE
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

ssize_t readlink(const char* path, char* buf, size_t size) {
    (void)path;
    if (size < 200) return -1;
    memset(buf, 'd', size);
    buf[0] = '/';
    buf[size - 100] = '/';
    return (ssize_t)size;
}

ssize_t __readlink_chk(const char* path, char* buf, size_t size, size_t buflen) {
    (void)buflen;
    return readlink(path, buf, size);
}
