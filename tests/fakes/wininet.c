/* Stand-in for the system library "wininet.dll": InternetSetOptionW records each option
 * number it is called with, one per line, in $TAMRIK_FAKE_WIN/wininet.log. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((visibility("default"))) int InternetSetOptionW(void* internet, unsigned option,
                                                              void* buffer, unsigned length) {
    (void)internet;
    (void)buffer;
    (void)length;
    const char* dir = getenv("TAMRIK_FAKE_WIN");
    if (!dir || !*dir)
        return 0;
    char path[4096];
    snprintf(path, sizeof path, "%s/wininet.log", dir);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return 0;
    char line[32];
    int n = snprintf(line, sizeof line, "%u\n", option);
    ssize_t w = write(fd, line, (size_t)n);
    (void)w;
    close(fd);
    return 1;
}
