// The SFML side of the 2D frame ratios, run as a child process: an 800 x 600 sf::RenderWindow
// without vsync or frame limit draws N textured 32 x 32 sprites moving as the LOVE script moves
// them, either one sf::Sprite draw per sprite ("sprites") or one sf::VertexArray of quads a
// frame ("vertex-array"). Prints the window's antialiasing level, then its frame rate over
// SECONDS after a one-second warm-up.
// Usage: lorvane_peer_sfml SPRITE_PNG COUNT SECONDS SAMPLES sprites|vertex-array

#include <SFML/Graphics.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kWidth = 800;
constexpr unsigned kHeight = 600;
// The vertex-array path's texture coordinates span 0 to kSpriteSize texels, so they cover the
// image only when it is 32 × 32; the sprites path draws the whole texture whatever its size.
constexpr float kSpriteSize = 32.0f;
constexpr double kWarmUpSeconds = 1.0;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    // argc is tested first so argv[5] is read only when it exists; the usage check below reuses
    // the result.
    const bool vertexArray = argc == 6 && std::strcmp(argv[5], "vertex-array") == 0;
    if (argc != 6 || (!vertexArray && std::strcmp(argv[5], "sprites") != 0)) {
        std::fprintf(stderr, "usage: %s SPRITE_PNG COUNT SECONDS SAMPLES sprites|vertex-array\n",
                     argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    const int samples = std::atoi(argv[4]);

    sf::ContextSettings settings;
    // SAMPLES of 0 or 1 asks for no antialiasing; the level granted may differ, and the printout
    // reads it back from the window.
    settings.antialiasingLevel = samples > 1 ? static_cast<unsigned>(samples) : 0;
    sf::RenderWindow window(sf::VideoMode(kWidth, kHeight), "SFML sprites",
                            sf::Style::Titlebar | sf::Style::Close, settings);
    window.setVerticalSyncEnabled(false);
    window.setFramerateLimit(0);

    sf::Texture texture;
    if (!texture.loadFromFile(argv[1])) {
        return 1;
    }
    // LOVE and Lorvane filter linearly; the sprites sit between pixels.
    texture.setSmooth(true);

    std::vector<float> homeX(count);
    std::vector<float> homeY(count);
    // Homes wrap the 1-based index times 37 and 53 by the window size: i = 1 gives (37, 53), i =
    // 22 gives (814 % 800, 1166 % 600) = (14, 566).
    for (int i = 1; i <= count; ++i) {
        homeX[i - 1] = static_cast<float>(i * 37 % kWidth);
        homeY[i - 1] = static_cast<float>(i * 53 % kHeight);
    }
    std::vector<sf::Sprite> sprites;
    sf::VertexArray quads(sf::Quads);
    if (vertexArray) {
        // Four vertices per sprite, top-left, top-right, bottom-right, bottom-left, as sf::Quads
        // takes them; texture coordinates never change, so they are set once.
        quads.resize(4 * static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            quads[4 * i + 0].texCoords = sf::Vector2f(0.0f, 0.0f);
            quads[4 * i + 1].texCoords = sf::Vector2f(kSpriteSize, 0.0f);
            quads[4 * i + 2].texCoords = sf::Vector2f(kSpriteSize, kSpriteSize);
            quads[4 * i + 3].texCoords = sf::Vector2f(0.0f, kSpriteSize);
        }
    } else {
        sprites.assign(count, sf::Sprite(texture));
        for (sf::Sprite& sprite : sprites) {
            // A centred origin makes setPosition(x, y) centre the sprite on the moving point, as
            // the vertex-array path does by subtracting half the size.
            sprite.setOrigin(kSpriteSize / 2.0f, kSpriteSize / 2.0f);
        }
    }

    const double started = Seconds();
    double measuring = -1.0;
    double previous = started;
    double t = 0.0;
    long frames = 0;
    for (;;) {
        sf::Event event;
        // Events are drained each frame but not acted on, so closing the window does not end the
        // run; it ends only after the warm-up plus SECONDS.
        while (window.pollEvent(event)) {
        }
        const double now = Seconds();
        t += now - previous;
        previous = now;
        // The first frame at or past one second restarts the count, so warm-up frames are
        // discarded; 6000 frames over 10.0 s then print fps 600.0000.
        if (measuring < 0.0 && now - started >= kWarmUpSeconds) {
            measuring = now;
            frames = 0;
        } else if (measuring >= 0.0 && now - measuring >= seconds) {
            std::printf("samples %u\nfps %.4f\n", window.getSettings().antialiasingLevel,
                        static_cast<double>(frames) / (now - measuring));
            break;
        }
        window.clear(sf::Color::Black);
        for (int i = 0; i < count; ++i) {
            const double n = i + 1;
            // t accumulates real elapsed time, so motion follows the clock at any frame rate; each
            // sprite's phase is offset by n, and it swings up to 50 pixels each way.
            const float x = static_cast<float>(homeX[i] + 50.0 * std::sin(t + n));
            const float y = static_cast<float>(homeY[i] + 50.0 * std::cos(1.3 * t + n));
            if (vertexArray) {
                const float left = x - kSpriteSize / 2.0f;
                const float top = y - kSpriteSize / 2.0f;
                quads[4 * i + 0].position = sf::Vector2f(left, top);
                quads[4 * i + 1].position = sf::Vector2f(left + kSpriteSize, top);
                quads[4 * i + 2].position = sf::Vector2f(left + kSpriteSize, top + kSpriteSize);
                quads[4 * i + 3].position = sf::Vector2f(left, top + kSpriteSize);
            } else {
                sprites[i].setPosition(x, y);
                window.draw(sprites[i]);
            }
        }
        if (vertexArray) {
            // All sprites go out in one draw call with the texture bound, instead of one draw per
            // sprite.
            window.draw(quads, &texture);
        }
        window.display();
        ++frames;
    }
    return 0;
}
