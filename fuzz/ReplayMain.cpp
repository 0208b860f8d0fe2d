// Replays a fuzz target over files and folders named on the command line, so
// builds without libFuzzer (g++, the sanitizer build) still run every seed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

// Passes each named file, and each regular file found below a named folder, to the linked fuzz
// target as one input. main() walks the arguments, and replayFile() reads a file whole and hands
// over its bytes. The exit status is 1 if a file could not be opened, while a target that aborts
// ends the whole run at that input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int replayFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int failures = 0;
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        std::error_code ec;
        // With an error code passed, a missing path yields false instead of throwing, so
        // replayFile() reports it.
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg, ec)) {
                if (!entry.is_regular_file()) continue;
                failures += replayFile(entry.path());
                ++count;
            }
        } else {
            failures += replayFile(arg);
            ++count;
        }
    }
    std::cout << "replayed " << count << " inputs\n";
    return failures == 0 ? 0 : 1;
}
