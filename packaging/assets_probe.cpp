// Prints the assets directory the program's own lookup picks, so the install
// test can run it from an installed bin/ and see which directory wins.

#include <iostream>

#include "assets.h"
#include "utf8_path.h"

int main() {
    std::cout << folvane::path_to_utf8(folvane::assets::assets_dir()) << '\n';
    return 0;
}
