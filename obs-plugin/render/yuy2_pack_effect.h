#pragma once
// The YUY2 pack effect ("qzlab-yuy2-pack.effect"), OBS effect text
// compiled at run time: each output texel packs two pixels of a BGRA
// picture of width source_width as Y0, U, Y1, V (BT.709, limited range:
// luma scaled by 219/255, chroma by 224/255, chroma the pair's mean), so
// that the RGBA8 output half as wide reads as YUY2. Point sampling at the
// pair's two pixel centres. Written without function calls and without the
// ternary operator, which some run-time HLSL compilers refuse.
inline constexpr char kYuy2PackEffectName[] = "qzlab-yuy2-pack.effect";

inline constexpr char kYuy2PackEffect[] = R"(
uniform float4x4 ViewProj;
uniform texture2d image;
uniform float source_width;

sampler_state pointClamp {
    Filter   = Point;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct VertInOut {
    float4 pos : POSITION;
    float2 uv  : TEXCOORD0;
};

VertInOut VSDefault(VertInOut vert_in)
{
    VertInOut vert_out;
    vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
    vert_out.uv  = vert_in.uv;
    return vert_out;
}

float4 PSYuy2(VertInOut vert_in) : TARGET
{
    float pair = floor(vert_in.uv.x * source_width * 0.5);
    float3 rgb0 = saturate(image.Sample(pointClamp, float2((2.0 * pair + 0.5) / source_width, vert_in.uv.y)).rgb);
    float3 rgb1 = saturate(image.Sample(pointClamp, float2((2.0 * pair + 1.5) / source_width, vert_in.uv.y)).rgb);
    float3 luma = float3(0.182585882, 0.614230588, 0.062007059);
    float y0 = 16.0 / 255.0 + dot(rgb0, luma);
    float y1 = 16.0 / 255.0 + dot(rgb1, luma);
    float3 a = (rgb0 + rgb1) * 0.5;
    float u = 128.0 / 255.0 + dot(a, float3(-0.100643725, -0.338571953, 0.439215686));
    float v = 128.0 / 255.0 + dot(a, float3(0.439215686, -0.398942157, -0.040273529));
    return saturate(float4(y0, u, y1, v));
}

technique Draw
{
    pass
    {
        vertex_shader = VSDefault(vert_in);
        pixel_shader  = PSYuy2(vert_in);
    }
}
)";
