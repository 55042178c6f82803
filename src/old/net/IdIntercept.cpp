/*
 * Default intercept behaviour: it remembers the connection between connect and disconnect, fires
 * OnConnect, and moves no bytes.
 */
#include "IdIntercept.h"

#include "IdTCPConnection.h"

TIdConnectionIntercept::~TIdConnectionIntercept() {
    // Unhooks itself so the connection keeps no pointer to a destroyed intercept.
    if (attachedTo_ != nullptr)
        attachedTo_->SetIntercept(nullptr);
}

void TIdConnectionIntercept::Connect(TIdTCPConnection& connection) {
    connection_ = &connection;
    if (OnConnect)
        OnConnect(*this);
}

void TIdConnectionIntercept::Disconnect() {
    connection_ = nullptr;
}

void TIdConnectionIntercept::DataReceived(const char*, int) {}

void TIdConnectionIntercept::DataSent(const char*, int) {}

int TIdConnectionIntercept::Receive(char*, int) {
    return 0;
}

int TIdConnectionIntercept::Send(const char*, int) {
    return 0;
}
