// The connected client's name: the one value the server keeps between
// requests. "initialize" writes it; tool calls read it to attribute activity.
#pragma once

#include <optional>
#include <string>

namespace ostrel {

class MCPClientContext {
public:
    explicit MCPClientContext(std::optional<std::string> name = std::nullopt) : name(std::move(name)) {}
    std::optional<std::string> name;
};

} // namespace ostrel
