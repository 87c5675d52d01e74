#pragma once

// Registers the file sink beside the host executable, at attach.
void RegisterFileSink();
