// A racing process of the user: exchanges each pair of paths it is given (a folder and a link
// beside it) with one atomic rename, over and over, until it is killed. It prints "swapping"
// once it has made its first exchange, and counts nothing else.
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: swapper <path> <other path> [<path> <other path> ...]\n");
        return 2;
    }
    bool announced = false;
    for (;;) {
        for (int i = 1; i + 1 < argc; i += 2) {
            if (::renameat2(AT_FDCWD, argv[i], AT_FDCWD, argv[i + 1], RENAME_EXCHANGE) == 0
                && !announced) {
                std::printf("swapping\n");
                std::fflush(stdout);
                announced = true;
            }
        }
        ::sched_yield();
    }
}
