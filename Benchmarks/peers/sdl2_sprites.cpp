// The SDL2 side of the 2D frame ratios, run as a child process: SDL's OpenGL renderer draws N
// textured 32 x 32 sprites, one SDL_RenderCopyF each, moving as the LOVE script moves them, in an
// 800 x 600 window without vsync. Prints the window's samples, then its frame rate over SECONDS
// after a one-second warm-up.
// Usage: lorvane_peer_sdl2 SPRITE_PNG COUNT SECONDS SAMPLES

#include <SDL.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kSpriteSize = 32.0f;
constexpr double kWarmUpSeconds = 1.0;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ReadRgba(const char* path, std::vector<unsigned char>& pixels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

int Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SPRITE_PNG COUNT SECONDS SAMPLES\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    const int samples = std::atoi(argv[4]);

    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    // Naming a driver turns SDL's command batching off unless it is asked for; a program after
    // speed asks.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return Fail("SDL_Init");
    }
    // The renderer draws straight into the window's framebuffer, so its samples are the
    // window's.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
    SDL_Window* window =
        SDL_CreateWindow("SDL2 sprites", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                         kHeight, SDL_WINDOW_OPENGL);
    if (window == nullptr) {
        return Fail("SDL_CreateWindow");
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) {
        return Fail("SDL_CreateRenderer");
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    if (std::strcmp(info.name, "opengl") != 0) {
        std::fprintf(stderr, "SDL chose the %s renderer, not opengl\n", info.name);
        return 1;
    }
    int actualSamples = 0;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &actualSamples);

    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    if (!ReadRgba(argv[1], pixels, width, height)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                             SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture == nullptr || SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4) != 0) {
        return Fail("SDL_CreateTexture");
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // LOVE and Lorvane filter linearly; the sprites sit between pixels.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);

    std::vector<float> homeX(count);
    std::vector<float> homeY(count);
    for (int i = 1; i <= count; ++i) {
        homeX[i - 1] = static_cast<float>(i * 37 % kWidth);
        homeY[i - 1] = static_cast<float>(i * 53 % kHeight);
    }

    const double started = Seconds();
    double measuring = -1.0;
    double previous = started;
    double t = 0.0;
    long frames = 0;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        const double now = Seconds();
        t += now - previous;
        previous = now;
        if (measuring < 0.0 && now - started >= kWarmUpSeconds) {
            measuring = now;
            frames = 0;
        } else if (measuring >= 0.0 && now - measuring >= seconds) {
            std::printf("samples %d\nfps %.4f\n", actualSamples,
                        static_cast<double>(frames) / (now - measuring));
            break;
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (int i = 0; i < count; ++i) {
            const double n = i + 1;
            const SDL_FRect target{
                static_cast<float>(homeX[i] + 50.0 * std::sin(t + n)) - kSpriteSize / 2.0f,
                static_cast<float>(homeY[i] + 50.0 * std::cos(1.3 * t + n)) - kSpriteSize / 2.0f,
                kSpriteSize, kSpriteSize};
            SDL_RenderCopyF(renderer, texture, nullptr, &target);
        }
        SDL_RenderPresent(renderer);
        ++frames;
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
