/* The floor for checking the headers of a folder of scans: read the folder, stat each entry,
 * open it, read its first 64 KB in one call, close it; then sort the names in version order.
 *   header_loop FOLDER */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int byVersion(const void* a, const void* b)
{
    return strverscmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    DIR* dir = opendir(argv[1]);
    if (!dir)
        return 1;
    const int fd = dirfd(dir);
    static char buf[64 * 1024];
    size_t count = 0, room = 1024;
    char** names = malloc(room * sizeof *names);
    unsigned long sum = 0;
    struct dirent* e;
    while ((e = readdir(dir))) {
        if (e->d_name[0] == '.')
            continue;
        struct statx st;
        if (statx(fd, e->d_name, 0, STATX_SIZE | STATX_TYPE | STATX_MTIME, &st) != 0 || !S_ISREG(st.stx_mode))
            continue;
        const int f = openat(fd, e->d_name, O_RDONLY | O_CLOEXEC);
        if (f < 0)
            continue;
        const ssize_t n = pread(f, buf, sizeof buf, 0);
        if (n > 0)
            sum += (unsigned char)buf[0];
        close(f);
        if (count == room)
            names = realloc(names, (room *= 2) * sizeof *names);
        names[count++] = strdup(e->d_name);
    }
    closedir(dir);
    qsort(names, count, sizeof *names, byVersion);
    for (size_t i = 0; i < count; ++i)
        printf("%s\n", names[i]);
    return sum == 1 ? 3 : 0;
}
