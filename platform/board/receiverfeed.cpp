/*
 * Picks the receiver model by the board's kind, asked anew on each call; every kind other than the
 * ADV7441 board's goes to the ADV7844 model.
 */
#include "receiverfeed.h"

#include "adv7441model.h"
#include "adv7844model.h"
#include "boardfile.h"

IReceiverFeed* IReceiverFeed::Capture(int i_s32ViDev)
{
    if (CBoardFile::Instance().Kind() == CAdv7441Model::BOARD_KIND)
        return CAdv7441Model::FeedingCapture(i_s32ViDev);
    return CAdv7844Model::FeedingCapture(i_s32ViDev);
}

IReceiverFeed* IReceiverFeed::Audio(int i_s32AiDev)
{
    if (CBoardFile::Instance().Kind() == CAdv7441Model::BOARD_KIND)
        return CAdv7441Model::FeedingAudio(i_s32AiDev);
    return CAdv7844Model::FeedingAudio(i_s32AiDev);
}
