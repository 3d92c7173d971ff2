// lorvane-content: writes the textures the engine's built-in materials sample and the models
// the sample program shows, all made here (glyphs by the engine's own TextRenderer).

#include "builtin_content.h"

#include <boost/filesystem/path.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

// These values match the exit statuses listed in the help text.
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
const char* const kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Lists every file WriteBuiltInContent produces, so the text must change when that set changes.
void PrintHelp(std::ostream& out) {
    out << "Usage: lorvane-content [--font FILE] CONTENT_FOLDER\n"
           "\n"
           "Writes into CONTENT_FOLDER, creating Textures and Models as needed:\n"
           "  Textures/PNG_transparency_demonstration_1.png  shapes with graded alpha (Quad2D)\n"
           "  Textures/test_cube_color.png    one labelled cell per cube side (BasicTexture3D)\n"
           "  Textures/D4FontTextureSegoeScript.png  a glyph atlas (FlatColorFiltering)\n"
           "  Textures/Sample/LorvaneTextLine.png  the line \"LORVANE ENGINE\", white on\n"
           "                                   transparency (the texture \"Sample/LorvaneTextLine\")\n"
           "  Models/Cube.fbx    a unit cube with normals, tangents, UVs into test_cube_color\n"
           "                     and vertex colours\n"
           "  Models/Panel.fbx   a unit square facing -X with UVs covering a whole texture\n"
           "  Models/Pyramid.gltf and Models/Pyramid.bin  a glTF square pyramid whose sides\n"
           "                     show cells of test_cube_color\n"
           "Existing files of those names are replaced; the output is the same on every run.\n"
           "\n"
           "Options:\n"
           "  --font FILE   TrueType font for the glyphs (default\n"
           "                "
        << kDefaultFont << ")\n";
    out << "  -h, --help    show this help\n"
           "\n"
           "Exit status: 0 on success, 1 on an error, 2 on bad usage.\n";
}

// Returns the usage status so main can return it directly.
int UsageError(const std::string& message) {
    std::cerr << "lorvane-content: " << message << "\n"
              << "Run 'lorvane-content --help' for usage.\n";
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    std::string font = kDefaultFont;
    std::string contentFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Help returns at once; arguments after it are not checked.
        if (argument == "-h" || argument == "--help") {
            PrintHelp(std::cout);
            return EXIT_SUCCESS;
        } else if (argument == "--font") {
            if (i + 1 >= argc) {
                return UsageError("--font needs a file");
            }
            // The next argument is taken as the font even if it starts with '-'.
            font = argv[++i];
        } else if (!argument.empty() && argument[0] == '-') {
            return UsageError("unknown option " + argument);
        } else if (contentFolder.empty()) {
            contentFolder = argument;
        } else {
            return UsageError("only one content folder can be given");
        }
    }
    if (contentFolder.empty()) {
        return UsageError("no content folder given");
    }
    // Any std::exception from writing the content is reported with exit status 1.
    try {
        lorvane::content::WriteBuiltInContent(contentFolder, font);
    } catch (const std::exception& error) {
        std::cerr << "lorvane-content: " << error.what() << "\n";
        return kExitError;
    }
    return EXIT_SUCCESS;
}
