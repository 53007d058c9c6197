/* glinmere: the program the user starts. It chooses the program that does
 * the work and replaces itself with it (the same process, arguments and
 * environment), so a run loads only the libraries its work needs: the
 * presets merge ("-preset_merge <presets file> [folder]") runs in
 * glinmere-cli, which has no windows, and everything else in the editor,
 * glinmere-editor. Both lie at fixed places relative to this program's own
 * file. The editor recognises "-preset_merge" too, so an argument this test
 * does not take (one only Unicode case folding makes equal) still merges. */
#define _GNU_SOURCE
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#if !defined(GLINMERE_EDITOR_PROGRAM) || !defined(GLINMERE_CLI_PROGRAM)
#error "the programs' paths relative to this one are given by the build"
#endif

static int is_preset_merge(int argc, char** argv) {
    return argc >= 3 && strcasecmp(argv[1], "-preset_merge") == 0;
}

int main(int argc, char** argv) {
    const char* program = is_preset_merge(argc, argv) ? GLINMERE_CLI_PROGRAM : GLINMERE_EDITOR_PROGRAM;
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    /* A path that fills the whole buffer may have been cut: its last folder
     * would not be this program's. */
    if (n >= (ssize_t)sizeof path) {
        fprintf(stderr, "glinmere: the path of this program is too long\n");
        return 255;
    }
    char* slash = n > 0 ? memrchr(path, '/', (size_t)n) : NULL;
    if (!slash || (size_t)(slash - path) + 1 + strlen(program) + 1 > sizeof path) {
        fprintf(stderr, "glinmere: cannot find the folder of this program\n");
        return 255;
    }
    strcpy(slash + 1, program);
    execv(path, argv);
    fprintf(stderr, "glinmere: cannot start %s: %s\n", path, strerror(errno));
    return 255;
}
