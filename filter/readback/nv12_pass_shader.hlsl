// BGRA to NV12, one thread per output texel of 4 bytes: height rows of
// luma, then height / 2 rows of interleaved Cb, Cr, each texel's bytes in
// memory order. Built into the filter as text (compiled at run time for
// cs_5_0).
Texture2D<float4> src : register(t0);
RWTexture2D<uint> dst : register(u0);
cbuffer Pass : register(b0) { uint width; uint height; uint transfer; uint range; uint alpha; uint3 unused; };
float3 rgb(int2 p) {
    float4 c = src.Load(int3(p, 0));
    float3 v = c.rgb;
    if (range == 2) v = saturate((v * 255.0 - 16.0) / 219.0);
    if (alpha == 1) v *= c.a;
    return saturate(v);
}
uint luma(int2 p) {
    p.x = min(p.x, int(width) - 1);
    float y = 16.0 + 219.0 * dot(rgb(p), float3(0.2126, 0.7152, 0.0722));
    return (uint)floor(clamp(y, 16.0, 235.0) + 0.5);
}
uint2 chroma(int2 p) {
    p.x = min(p.x, int(width) - 2);
    float3 c = (rgb(p) + rgb(p + int2(1, 0)) + rgb(p + int2(0, 1)) + rgb(p + int2(1, 1))) * 0.25;
    float y = dot(c, float3(0.2126, 0.7152, 0.0722));
    float cb = 128.0 + 112.0 * (c.b - y) / 0.9278;
    float cr = 128.0 + 112.0 * (c.r - y) / 0.7874;
    return uint2((uint)floor(clamp(cb, 16.0, 240.0) + 0.5), (uint)floor(clamp(cr, 16.0, 240.0) + 0.5));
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
