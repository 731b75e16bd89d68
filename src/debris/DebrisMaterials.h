// The ten debris material presets and the choice of one from the
// "Material" option.
#pragma once

#include <cstdint>

struct DebrisMaterial {
    float mG;        // gravity; 0 <= mG < 0.5 is a light, slowly falling material, negative rises
    float mTau;      // drag time constant (s) of a middle-sized piece
    float mInherit;  // share of the body's velocity taken along
    float mPop;      // throw off the surface along its normal
    float mSpin;     // spin at birth (rad/s scale)
    float mFlutA;    // flutter amplitude
    float mFlutW;    // flutter angular frequency
    float mStretch;  // stretch along the travel per unit speed
    float mExpand;   // growth over the life
    float mTwinkle;  // flicker amount
    float mAdditive; // glow share of the cloud shape
    float mLife;     // lifetime (s) before the life scale
    float mSizeMin, mSizeMax;  // radius range, frame-height units
    float mSpawn;    // spawn-rate factor
    float mDrip;     // > 0: drips from downward-facing parts of a slow body
    float mQuant;    // > 0.5: snapped to a grid of its own size
    float mTurb;     // turbulence strength
    int32_t mShape;  // shape code 0..8 of the composite
    float mSizeBy;   // how the violence of a move sets the size
    float mRest;     // restitution of bounces
    float mFric;     // friction of contacts
    float mCollide;  // collision strength
};

constexpr int kDebrisMaterialCount = 10;
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];

// Labels of the rows, in row order ("Fragment" .. "Digital").
extern const char* const kDebrisMaterialNames[kDebrisMaterialCount];

// Nearest integer of the "Material" value, halves away from zero; NaN and
// values beyond any option give 0 ("None") or stay beyond the list.
int DebrisMaterialOption(float value);
// Row for a non-zero option: "Auto" (and below) is `autoMaterial`, then
// option - 2, clamped to the table.
int DebrisMaterialRow(int option, int autoMaterial);
