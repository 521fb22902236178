/* What a checked, journaled move cannot do without, in plain C: list the folder with a stat per
 * entry, read the head of every scan (the checks), write the plan to a journal and make it durable
 * before anything moves, look at each source once more and rename it without replacing anything,
 * then sync the unit's folder and record the end durably. The program's own move is compared with
 * this as well as with the bare rename loop.
 *   checked_move FROM TO */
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

/* Writes the journal whole under a temporary name, flushes it, renames it into place and flushes
 * the folder that holds it. */
static int writeJournal(char** names, size_t count, int end)
{
    FILE* f = fopen("checked-journal.part", "w");
    if (!f)
        return 1;
    for (size_t i = 0; i < count; ++i)
        fprintf(f, "move\tFROM/%s\tTO/N_%05zu_%s\t1234\t5678\n", names[i], i, names[i]);
    if (end)
        fputs("end\tdone\n", f);
    if (fflush(f) != 0 || fsync(fileno(f)) != 0 || fclose(f) != 0)
        return 1;
    if (rename("checked-journal.part", "checked-journal") != 0)
        return 1;
    const int here = open(".", O_RDONLY | O_DIRECTORY);
    const int synced = here >= 0 && fsync(here) == 0;
    if (here >= 0)
        close(here);
    return synced ? 0 : 1;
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
        struct stat st;
        if (fstatat(from, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (count == room)
            names = realloc(names, (room *= 2) * sizeof *names);
        names[count++] = strdup(e->d_name);
    }
    qsort(names, count, sizeof *names, byVersion);
    static char head[16 * 1024];
    for (size_t i = 0; i < count; ++i) {
        const int f = openat(from, names[i], O_RDONLY | O_CLOEXEC);
        if (f < 0 || pread(f, head, sizeof head, 0) < 0)
            return 1;
        close(f);
    }
    if (writeJournal(names, count, 0) != 0)
        return 1;
    for (size_t i = 0; i < count; ++i) {
        char target[512];
        snprintf(target, sizeof target, "N_%05zu_%s", i, names[i]);
        struct stat st;
        if (fstatat(from, names[i], &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return 1;
        if (syscall(SYS_renameat2, from, names[i], to, target, RENAME_NOREPLACE) != 0)
            return 1;
    }
    if (fsync(to) != 0)
        return 1;
    close(to);
    closedir(dir);
    return writeJournal(names, count, 1);
}
