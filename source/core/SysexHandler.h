#pragma once

// Placeholder: the SysEx dialect arrives with its own work.
class SysexHandler
{
public:
};
