// Writes each hex seed file (comment lines start with '#') as a binary file into a directory.
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

// Turns each seed's hex digits into bytes and writes them to a file of the same name, less its
// last four characters, in the output directory, which is created if absent.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: record_fuzz_seeds OUTDIR SEED.hex...\n");
        return 2;
    }
    const std::string out = argv[1];
    ::mkdir(out.c_str(), 0755);
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i]);
        std::string line, bytes;
        // Kept across lines, so a digit pair may be split by a line break.
        int nibble = -1;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '#') continue;
            for (char c : line) {
                int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                if (v < 0) continue;
                if (nibble < 0) nibble = v;
                else { bytes += char(nibble << 4 | v); nibble = -1; }
            }
        }
        std::string name = argv[i];
        // Without a slash, npos + 1 wraps to 0 and the whole name stays.
        name = name.substr(name.rfind('/') + 1);
        std::ofstream(out + "/" + name.substr(0, name.size() - 4), std::ios::binary) << bytes;
    }
    return 0;
}
