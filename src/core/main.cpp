// Placeholder entry point; the start-up spine replaces it.
#include "core/Log.hpp"

int main() {
    return 0;
}
