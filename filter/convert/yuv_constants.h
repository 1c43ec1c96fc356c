#pragma once
// The colour matrix of the camera formats as data: BT.709, limited range
// ("studio swing": Y 16..235, Cb and Cr 16..240 about 128), used by every
// conversion in both directions. The values are the ones the conversions
// have always computed with, so their bytes never change. Pure: both trees.
namespace qz {

struct YuvConstants {
    // R'G'B' in 0..1 to luma: Y' = kr R' + kg G' + kb B'.
    double kr, kg, kb;
    // Chroma: Cb = (B' - Y') / cbDivisor, Cr = (R' - Y') / crDivisor, each
    // in -0.5..0.5 once halved (divisors 1 - kb and 1 - kr).
    double cbDivisor, crDivisor;
    // Coding: Y = Y' × yRange + yOffset, C = C' × cHalfRange + cOffset.
    double yRange, yOffset, cHalfRange, cOffset;
    // Decoding: from Y' and Cb, Cr in -0.5..0.5 (C / cRange), R' = Y' + rCr
    // Cr, G' = Y' - gCb Cb - gCr Cr, B' = Y' + bCb Cb.
    double cRange;
    double rCr, gCb, gCr, bCb;
};

inline constexpr YuvConstants kBt709Limited{
    .kr = 0.2126,
    .kg = 0.7152,
    .kb = 0.0722,
    .cbDivisor = 0.9278,
    .crDivisor = 0.7874,
    .yRange = 219.0,
    .yOffset = 16.0,
    .cHalfRange = 112.0,
    .cOffset = 128.0,
    .cRange = 224.0,
    .rCr = 1.5748,
    .gCb = 0.1873,
    .gCr = 0.4681,
    .bCb = 1.8556,
};

}  // namespace qz
