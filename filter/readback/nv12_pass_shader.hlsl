// BGRA to NV12, one thread per output texel of 4 bytes: height rows of
// luma, then height / 2 rows of interleaved Cb, Cr, each texel's bytes in
// memory order. Built into the filter as text (compiled at run time for
// cs_5_0) and, for its test, by glslang into SPIR-V.
//
// Exact: with the channels as integers, every value is a quotient of
// integers, rounded half up. Each quotient is estimated in float and then
// corrected by its remainder, computed modulo 2^32, so that no value needs
// more than 32 bits (float alone misrounds values within about 3e-5 of a
// half).
Texture2D<float4> src : register(t0);
RWTexture2D<uint> dst : register(u0);
cbuffer Pass : register(b0) { uint width; uint height; uint transfer; uint range; uint alpha; uint3 unused; };

// The denominator of rgb(): limited range (2) counts 0..219, straight
// alpha (1) multiplies by 0..255.
uint unit() {
    uint u = 255;
    if (range == 2) u = 219;
    if (alpha == 1) u *= 255;
    return u;
}

// R, G, B of pixel p as numerators over unit(): limited range expanded
// (16..235 to 0..219, clamped), then straight alpha multiplied out
// (flattening on black); premultiplied and opaque pixels as they are.
uint3 rgb(int2 p) {
    float4 c = src.Load(int3(p, 0));
    int3 v = int3(c.rgb * 255.0 + 0.5);
    if (range == 2) v = clamp(v - 16, 0, 219);
    if (alpha == 1) v *= int(c.a * 255.0 + 0.5);
    return uint3(v);
}

// floor(n / m) for an integer n given modulo 2^32, from an estimate of
// n / m that is off by less than one; m at most 2^30, so that the
// remainder of a guess one off either way fits an int.
int floor_ratio(float estimate, uint n, uint m) {
    int q = int(floor(estimate));
    int r = int(n - uint(q) * m);  // the same 32 bits, signed
    if (r < 0) q -= 1;
    else if (r >= int(m)) q += 1;
    return q;
}

// Y = floor(16 + 219 (0.2126 R + 0.7152 G + 0.0722 B) + 0.5)
//   = 16 + floor((219 S + 5000 u) / (10000 u)), S = 2126 R + 7152 G + 722 B
uint luma(int2 p) {
    p.x = min(p.x, int(width) - 1);
    uint3 c = rgb(p);
    uint u = unit();
    uint s = 2126 * c.r + 7152 * c.g + 722 * c.b;
    uint m = 10000 * u;
    int q = floor_ratio((219.0 * float(s) + 5000.0 * float(u)) / float(m), 219 * s + 5000 * u, m);
    return uint(clamp(16 + q, 16, 235));
}

// The 2 x 2 block at p (x clamped to width - 2), averaged; with its sums
// R, G, B over 4u:
//   Cb = 128 + floor((28 (9278 B - 2126 R - 7152 G) + 4639 u) / (9278 u))
//   Cr = 128 + floor((28 (7874 R - 7152 G - 722 B) + 3937 u) / (7874 u))
uint2 chroma(int2 p) {
    p.x = min(p.x, int(width) - 2);
    uint3 c = rgb(p) + rgb(p + int2(1, 0)) + rgb(p + int2(0, 1)) + rgb(p + int2(1, 1));
    float3 f = float3(c);
    uint u = unit();
    uint mb = 9278 * u;
    uint mr = 7874 * u;
    int cb = floor_ratio((28.0 * (9278.0 * f.b - 2126.0 * f.r - 7152.0 * f.g) + 4639.0 * float(u)) / float(mb),
                         28 * (9278 * c.b - 2126 * c.r - 7152 * c.g) + 4639 * u, mb);
    int cr = floor_ratio((28.0 * (7874.0 * f.r - 7152.0 * f.g - 722.0 * f.b) + 3937.0 * float(u)) / float(mr),
                         28 * (7874 * c.r - 7152 * c.g - 722 * c.b) + 3937 * u, mr);
    return uint2(clamp(128 + int2(cb, cr), 16, 240));
}

[numthreads(16, 16, 1)]
void main(uint3 id : SV_DispatchThreadID) {
    if (id.x >= (width + 3) / 4 || id.y >= height * 3 / 2) return;
    int x = int(id.x) * 4;
    uint v;
    if (id.y < height) {
        int y = int(id.y);
        v = luma(int2(x, y)) | luma(int2(x + 1, y)) << 8 | luma(int2(x + 2, y)) << 16 | luma(int2(x + 3, y)) << 24;
    } else {
        int r = int(id.y - height) * 2;
        uint2 a = chroma(int2(x, r));
        uint2 b = chroma(int2(x + 2, r));
        v = a.x | a.y << 8 | b.x << 16 | b.y << 24;
    }
    dst[id.xy] = v;
}
