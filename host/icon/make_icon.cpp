// Draws the app's icon and writes it as a Windows icon file with the seven sizes the
// host carries (16 to 256 pixels, 32 bits per pixel): a green round badge with a white
// shield.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Rgba {
    double r, g, b, a;
};

// Coverage of the picture at a point of the unit square (0..1 each way).
Rgba shade(double x, double y) {
    const double dx = x - 0.5, dy = y - 0.5;
    if (dx * dx + dy * dy > 0.48 * 0.48)
        return {0, 0, 0, 0};
    // The shield: a flat top, straight sides, a rounded point at the bottom.
    const double sx = std::fabs(dx);
    bool shield = false;
    if (y >= 0.24 && y <= 0.52)
        shield = sx <= 0.22;
    else if (y > 0.52 && y <= 0.80)
        shield = sx <= 0.22 * (0.80 - y) / 0.28 + 0.01;
    if (shield)
        return {1, 1, 1, 1};
    return {0x23 / 255.0, 0x85 / 255.0, 0x4f / 255.0, 1};
}

void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, unsigned v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// One image as a bottom-up 32-bit bitmap with its (all-clear) AND mask.
std::vector<uint8_t> image(int size) {
    std::vector<uint8_t> out;
    put32(out, 40);
    put32(out, unsigned(size));
    put32(out, unsigned(size * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    const int maskStride = ((size + 31) / 32) * 4;
    put32(out, unsigned(size * size * 4 + maskStride * size));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    constexpr int samples = 4;
    for (int row = size - 1; row >= 0; --row) {
        for (int col = 0; col < size; ++col) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const Rgba c = shade((col + (sx + 0.5) / samples) / size,
                                         (row + (sy + 0.5) / samples) / size);
                    r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
                }
            const double n = samples * samples;
            const double alpha = a / n;
            const auto channel = [&](double v) {
                return uint8_t(std::lround(alpha > 0 ? std::clamp(v / a, 0.0, 1.0) * 255 : 0));
            };
            out.push_back(channel(b));
            out.push_back(channel(g));
            out.push_back(channel(r));
            out.push_back(uint8_t(std::lround(alpha * 255)));
        }
    }
    out.insert(out.end(), size_t(maskStride * size), 0);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
        return 2;
    }
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    std::vector<std::vector<uint8_t>> images;
    for (int s : sizes)
        images.push_back(image(s));
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, unsigned(images.size()));
    unsigned offset = unsigned(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        out.push_back(uint8_t(sizes[i] == 256 ? 0 : sizes[i]));
        out.push_back(uint8_t(sizes[i] == 256 ? 0 : sizes[i]));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, unsigned(images[i].size()));
        put32(out, offset);
        offset += unsigned(images[i].size());
    }
    for (const auto& img : images)
        out.insert(out.end(), img.begin(), img.end());
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
