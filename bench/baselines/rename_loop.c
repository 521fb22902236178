/* The floor for moving a folder of scans into the unit's folder: one renameat2 with
 * RENAME_NOREPLACE per file, in version order of the names.
 *   rename_loop FROM TO */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif

static int byVersion(const void* a, const void* b)
{
    return strverscmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    DIR* dir = opendir(argv[1]);
    if (!dir)
        return 1;
    mkdir(argv[2], 0777);
    const int from = dirfd(dir);
    const int to = open(argv[2], O_RDONLY | O_DIRECTORY);
    if (to < 0)
        return 1;
    size_t count = 0, room = 1024;
    char** names = malloc(room * sizeof *names);
    struct dirent* e;
    while ((e = readdir(dir))) {
        if (e->d_name[0] == '.')
            continue;
        if (count == room)
            names = realloc(names, (room *= 2) * sizeof *names);
        names[count++] = strdup(e->d_name);
    }
    qsort(names, count, sizeof *names, byVersion);
    for (size_t i = 0; i < count; ++i) {
        char target[512];
        snprintf(target, sizeof target, "N_%05zu_%s", i, names[i]);
        if (syscall(SYS_renameat2, from, names[i], to, target, RENAME_NOREPLACE) != 0)
            return 1;
    }
    closedir(dir);
    return 0;
}
