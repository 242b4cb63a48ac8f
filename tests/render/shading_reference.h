// The studio lighting model evaluated on the CPU, to compare rendered pixels with.
#pragma once
#include <algorithm>
#include <cmath>

struct ShadeInput {
  float normal[3];     // interpolated world normal
  float view[3];       // W − eye
  bool twoSided;
  float diffuse[4];    // Dv; its alpha scales the colour
  float opacity;       // the alpha written (times the texel's)
  float specular[4];   // Sv.rgb and the exponent
  float emissive[3];   // Ev
  float texel[4];      // t
};

inline float saturate(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

// Linear colour and alpha the pixel shader writes (the scene pass: vertex colours squared).
inline void shadeReference(const ShadeInput& in, float out[4]) {
  float n[3] = {in.normal[0], in.normal[1], in.normal[2]};
  const float* v0 = in.view;
  if (in.twoSided && v0[0] * n[0] + v0[1] * n[1] + v0[2] * n[2] > 0)
    for (float& c : n) c = -c;
  const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const float vl = std::sqrt(v0[0] * v0[0] + v0[1] * v0[1] + v0[2] * v0[2]);
  float v[3];
  for (int i = 0; i < 3; ++i) n[i] /= nl, v[i] = v0[i] / vl;
  const float a = in.texel[3] * in.diffuse[3];
  const float alpha = in.texel[3] * in.opacity;
  const float vn = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
  float r[3];
  for (int i = 0; i < 3; ++i) r[i] = v[i] - 2 * vn * n[i];
  const float l[3] = {2.0f / 7, 6.0f / 7, 3.0f / 7};
  const float nDotL = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
  const float rDotL = r[0] * l[0] + r[1] * l[1] + r[2] * l[2];
  const float d = 0.2f * (0.6f + 0.3f * n[1]) + 0.08f * std::fabs(n[0]) + 0.8f * saturate(nDotL);
  const float s = 0.08f * saturate(r[1] + 1) + 0.15f * saturate(r[1]) + 0.3f * std::fabs(r[0]) + 0.65f * saturate(rDotL);
  const float e = in.specular[3];
  const float highlight = e == 0 ? 1.0f : std::pow(std::min(s, 1.0f), e);
  for (int i = 0; i < 3; ++i) {
    const float c = in.emissive[i] * in.emissive[i] * in.texel[i] + d * in.diffuse[i] * in.diffuse[i] * in.texel[i] +
                    in.specular[i] * in.specular[i] * highlight;
    out[i] = c * a;
  }
  out[3] = alpha;
}

// The sRGB encoding of a linear value, as the render target stores it.
inline int srgbByte(float linear) {
  linear = saturate(linear);
  const float s = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
  return int(s * 255 + 0.5f);
}
