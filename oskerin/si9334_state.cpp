/*
 * Defines the shared driver state; output enable starts at 1, the rest zeroed.
 */
#include "si9334_state.h"

UInt8 VideoModeDescription[VMD_SIZE];
std::recursive_mutex g_objSi9334ModeLock;
std::atomic<UInt8> SI9334_Output_Enable{1};
UInt8 EDID_Data[EDID_DATA_SIZE];
UInt32 VModeTblIndex;
UInt8 g_CommData[COMM_DATA_SIZE];
UInt8 g_audio_Checksum;
