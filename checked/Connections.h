#pragma once

// The serial connections the backend has opened, as BT_SPP_Connect answered
// them; handles are never reused, so a closed one stays known as closed.
enum class ConnectionState { Open, Closed, Unknown };

ConnectionState StateOf(int connection);
void Opened(int connection);
void Closed(int connection);
// The backend's BT_Exit ended every link, or a new backend was chosen.
void AllClosed();
