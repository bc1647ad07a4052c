// An Annex B H.264 stream (as ffmpeg writes it with "-f h264") cut into the
// pictures an encoder channel would deliver: every NAL unit with its start
// code and type, parameter sets and SEI with the slice they precede.
#ifndef TESTS_SUPPORT_H264PICTURES_H
#define TESTS_SUPPORT_H264PICTURES_H

#include <utility>
#include <vector>

#include "baselib/ostypes.h"

typedef std::vector<std::pair<UInt32, std::vector<UInt8>>> TH264Picture; // NAL type, bytes

inline std::vector<TH264Picture> H264Pictures(const std::vector<UInt8>& i_vecEs)
{
    std::vector<size_t> vecStarts;
    for (size_t i = 0; i + 3 < i_vecEs.size(); ++i) {
        if (i_vecEs[i] == 0 && i_vecEs[i + 1] == 0 && i_vecEs[i + 2] == 1) {
            vecStarts.push_back(i > 0 && i_vecEs[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    vecStarts.push_back(i_vecEs.size());
    std::vector<TH264Picture> vecPictures;
    TH264Picture vecPicture;
    for (size_t k = 0; k + 1 < vecStarts.size(); ++k) {
        std::vector<UInt8> vecNal(i_vecEs.begin() + vecStarts[k], i_vecEs.begin() + vecStarts[k + 1]);
        UInt32 u32Type = vecNal[vecNal[2] == 1 ? 3 : 4] & 0x1F;
        vecPicture.emplace_back(u32Type, vecNal);
        if (u32Type == 1 || u32Type == 5) {
            vecPictures.push_back(vecPicture);
            vecPicture.clear();
        }
    }
    return vecPictures;
}

#endif
