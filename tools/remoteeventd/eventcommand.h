// Remote events: text datagrams to the multicast group 226.1.0.0, UDP port
// 1234, from outside the system. Each becomes the event command:
// "remote_event_mgr.sh", the model name and the words of the received
// message. It is run without a shell: the text is split at blanks into
// argument words and the script is started with them directly, so nothing
// in a message from the network can start another command, redirect or
// expand anything.
#ifndef TOOLS_REMOTEEVENTD_EVENTCOMMAND_H
#define TOOLS_REMOTEEVENTD_EVENTCOMMAND_H

#include <string>
#include <vector>

#include "baselib/ostypes.h"

constexpr const char REMOTE_EVENT_GROUP[] = "226.1.0.0";
constexpr UInt16 REMOTE_EVENT_PORT = 1234;

#define EVENT_SCRIPT "remote_event_mgr.sh"

enum : UInt32 {
    EVENT_COMMAND_SIZE = 4096, // the command text keeps at most 4095 characters
};

// "remote_event_mgr.sh <model> <message>" (the model and its blank left out
// for an unknown type), cut to 4095 characters.
std::string BuildEventCommand(SInt32 i_s32DevType, const char* i_pszMessage);
// The command's words: the parts between blanks (space, tab, line feed,
// carriage return), empty ones dropped.
std::vector<std::string> SplitCommandWords(const std::string& i_strCommand);
// Starts the words as a program (found on PATH) with those arguments and
// waits for it; returns its wait status, -1 when it could not be started or
// waited for (127 from the child when the program cannot be run).
SInt32 RunCommandWords(const std::vector<std::string>& i_vecWords);

// Callback of the event-monitor task: builds, prints and runs the command.
void EventCallback(const char* i_pszMessage);

#endif
