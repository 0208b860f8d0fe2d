// Entry of ostrel-cli: the command tree comes with the command-line front end.
#include <cstdio>

int main() {
    std::fputs("ostrel-cli: no commands yet\n", stderr);
    return 1;
}
