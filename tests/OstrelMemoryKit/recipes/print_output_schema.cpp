// Writes one stage's output schema to standard output byte for byte, so the
// schema check validates the very constants the host sends to a model.
#include <cstdio>
#include <string_view>

#include "OstrelMemoryKit/Foundations/EngineRecipes.h"

int main(int argc, char** argv) {
    using namespace ostrel;
    const std::string_view stage = argc == 2 ? argv[1] : "";
    std::string_view schema;
    if (stage == "land")
        schema = EngineRecipes::landOutputSchemaJSON;
    else if (stage == "consolidate")
        schema = EngineRecipes::consolidateOutputSchemaJSON;
    else if (stage == "before")
        schema = EngineRecipes::beforeOutputSchemaJSON;
    else if (stage == "prepare")
        schema = EngineRecipes::prepareOutputSchemaJSON;
    else {
        std::fputs("usage: print_output_schema land|consolidate|before|prepare\n", stderr);
        return 2;
    }
    return std::fwrite(schema.data(), 1, schema.size(), stdout) == schema.size() ? 0 : 1;
}
