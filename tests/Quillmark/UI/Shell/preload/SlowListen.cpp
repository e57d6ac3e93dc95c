// Preloaded into a program by one-instance-test.sh: every listen(2) takes 400 ms longer, as on a machine so busy
// that a first start is still setting up its socket while later starts look for it. Two starts of the program
// then both find no one listening, which used to happen only in a narrow window.
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int listen(int fd, int backlog) {
    using Listen = int (*)(int, int);
    static const auto real = reinterpret_cast<Listen>(::dlsym(RTLD_NEXT, "listen"));
    ::usleep(400 * 1000);
    return real(fd, backlog);
}
