// Entry of ostrel-cli: everything happens in OstrelCLI::run, which the
// tests call in-process as well.
#include "OstrelCLI/OstrelCLI.h"

int main(int argc, char** argv) { return ostrel::OstrelCLI::main(argc, argv); }
