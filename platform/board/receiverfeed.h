// What the board's capture chip passes on to the SoC's video and audio
// inputs. The media stand-in asks for the feed of a capture or audio device
// and follows it frame by frame: the encoder-recorder's ADV7844 receivers
// (CAdv7844Model), or on a board of kind "encoderlite" the lite encoder's
// ADV7441 (CAdv7441Model). A chip feeds only once the board's inputs carry
// signals (CSignalInputs::AnySet).
#ifndef PLATFORM_BOARD_RECEIVERFEED_H
#define PLATFORM_BOARD_RECEIVERFEED_H

#include <cstdint>

class IReceiverFeed
{
public:
    struct T_Output {
        bool bVideo = false;
        uint32_t u32Width = 0;
        uint32_t u32Height = 0;
        uint32_t u32Rate = 0;      // pictures per second, rounded
        int s32Port = -1;          // the chip's input, numbered by the board (tone pitch)
        const char* pszName = "";  // drawn in the picture: "HDMI1", "VGA"...
        uint32_t u32AudioRate = 0; // Hz, 0: no audio
        // The audio device hears the board's line input instead (the board
        // input "ai.<dev>.source", silence when unset).
        bool bLineInput = false;
    };

    virtual ~IReceiverFeed() = default;
    virtual T_Output Output() = 0;
    // True when the board can switch the audio device from this chip to its
    // line input (T_Output::bLineInput); "ai.<dev>.source" is then the line
    // input's sound, not a replacement of the chip's.
    virtual bool SwitchesLineInput() { return false; }

    // The chip feeding a capture device or an audio device of this board;
    // nullptr when none does.
    static IReceiverFeed* Capture(int i_s32ViDev);
    static IReceiverFeed* Audio(int i_s32AiDev);
};

#endif
