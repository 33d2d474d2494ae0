#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quillaria %s\n", QUILL_VERSION);
        return 0;
    }
    std::fprintf(stderr, "quillaria: try 'quillaria --help'\n");
    return 2;
}
