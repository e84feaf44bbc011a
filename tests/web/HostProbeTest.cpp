#include "web/HostProbe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

using zyr::web::EchoSocket;

TEST(GetUrlHostTest, TakesTheHostPart)
{
    struct Case {
        const char* url;
        const char* host;
    };
    const Case cases[] = {
        {"http://secserver/ZyrSecurity/sec.asp?Object=Role", "secserver"},
        {"http://secserver:8080/sec.asp", "secserver"},
        {"https://10.1.2.3?x=1", "10.1.2.3"},
        {"http://admin:secret@plant-7:81/sec.asp", "plant-7"},
        {"http://plant-7/sec.asp?mail=ops@example.org", "plant-7"},
        {"file:\\\\fileserver\\share", "fileserver"},
        {"secserver/sec.asp", "secserver"},
        {"http://", ""},
    };
    for (const Case& c : cases) {
        char buffer[1024] = "junk";
        EXPECT_TRUE(GetUrlHost(c.url, buffer, sizeof buffer)) << c.url;
        EXPECT_STREQ(buffer, c.host) << c.url;
    }
}

TEST(GetUrlHostTest, RefusesAHostThatDoesNotFit)
{
    char buffer[8];
    EXPECT_FALSE(GetUrlHost("http://abcdefgh/x", buffer, 8));
    EXPECT_TRUE(GetUrlHost("http://abcdefg/x", buffer, 8));
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_FALSE(GetUrlHost("http://a/", nullptr, 8));
}

TEST(EchoRequestTest, LayoutAndChecksum)
{
    // RFC 1071's own check: the words 0800 0000 1234 0001 sum to 1A35, whose
    // complement E5CA goes on the wire in that byte order.
    const unsigned char words[] = {0x08, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x01};
    uint16_t sum = zyr::web::InternetChecksum(words, sizeof words);
    unsigned char wire[2];
    std::memcpy(wire, &sum, 2);
    EXPECT_EQ(wire[0], 0xE5);
    EXPECT_EQ(wire[1], 0xCA);
    // An odd byte counts as the first byte of a word.
    const unsigned char odd[] = {0x01};
    sum = zyr::web::InternetChecksum(odd, 1);
    std::memcpy(wire, &sum, 2);
    EXPECT_EQ(wire[0], 0xFE);
    EXPECT_EQ(wire[1], 0xFF);

    unsigned char packet[zyr::web::kEchoBufferSize];
    ASSERT_EQ(zyr::web::BuildEchoRequest(packet, 32, 0x1234, 2, 0xA1B2C3D4), 44u);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    uint16_t identifier, sequence;
    uint32_t tick;
    std::memcpy(&identifier, packet + 4, 2);
    std::memcpy(&sequence, packet + 6, 2);
    std::memcpy(&tick, packet + 8, 4);
    EXPECT_EQ(identifier, 0x1234);
    EXPECT_EQ(sequence, 2);
    EXPECT_EQ(tick, 0xA1B2C3D4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packet + 12), 32), std::string(32, 'E'));
    // A packet with its checksum in place sums to zero.
    EXPECT_EQ(zyr::web::InternetChecksum(packet, 44), 0);

    EXPECT_EQ(zyr::web::BuildEchoRequest(packet, 1, 1, 0, 0), 13u);
    EXPECT_EQ(zyr::web::InternetChecksum(packet, 13), 0);
    // The data never outgrows the buffer.
    EXPECT_EQ(zyr::web::BuildEchoRequest(packet, 5000, 1, 0, 0), zyr::web::kEchoBufferSize);
}

// What the scripted socket does with each echo, in order.
enum class Echo { Answer, Silence, SendTimeOut, SendFails, ReceiveFails, StrayThenSilence };

struct EchoLog {
    std::deque<Echo> script;
    std::vector<std::vector<unsigned char>> sent;
};

class ScriptedEchoSocket : public EchoSocket {
public:
    explicit ScriptedEchoSocket(std::shared_ptr<EchoLog> log) : log_(std::move(log)) {}

    Io Send(const void* packet, size_t size, const sockaddr_in& to) override
    {
        EXPECT_EQ(to.sin_family, AF_INET);
        auto bytes = static_cast<const unsigned char*>(packet);
        log_->sent.emplace_back(bytes, bytes + size);
        current_ = log_->script.empty() ? Echo::Silence : log_->script.front();
        if (!log_->script.empty()) {
            log_->script.pop_front();
        }
        strays_ = current_ == Echo::StrayThenSilence ? 2 : 0;
        return current_ == Echo::SendTimeOut ? Io::TimedOut
               : current_ == Echo::SendFails ? Io::Failed
                                             : Io::Done;
    }

    Io Receive(void* message, size_t capacity, size_t& received, std::chrono::milliseconds) override
    {
        std::vector<unsigned char> reply = log_->sent.back();
        switch (current_) {
        case Echo::Answer:
            reply[0] = 0;
            break;
        case Echo::StrayThenSilence:
            if (strays_ == 0) {
                return Io::TimedOut;
            }
            // Our own request seen on the wire, then a reply to another echo.
            if (strays_-- == 1) {
                reply[0] = 0;
                reply[6] ^= 0x40;
            }
            break;
        case Echo::ReceiveFails:
            return Io::Failed;
        default:
            return Io::TimedOut;
        }
        received = std::min(capacity, reply.size());
        std::memcpy(message, reply.data(), received);
        return Io::Done;
    }

    bool RewritesIdentifier() const override { return false; }

private:
    std::shared_ptr<EchoLog> log_;
    Echo current_ = Echo::Silence;
    int strays_ = 0;
};

class ProbeHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zyr::web::SetEchoSocketOpener([log = log] { return std::make_unique<ScriptedEchoSocket>(log); });
    }
    void TearDown() override { zyr::web::ResetEchoSocketOpener(); }

    DWORD Probe(std::initializer_list<Echo> script, DWORD dataSize = 0)
    {
        log->script.assign(script);
        log->sent.clear();
        return ProbeHost("127.0.0.1", dataSize);
    }

    std::shared_ptr<EchoLog> log = std::make_shared<EchoLog>();
};

TEST_F(ProbeHostTest, FourAnsweredEchoesMeanReachable)
{
    EXPECT_EQ(Probe({Echo::Answer, Echo::Answer, Echo::Answer, Echo::Answer}), 0u);
    ASSERT_EQ(log->sent.size(), 4u);
    for (uint16_t i = 0; i < 4; ++i) {
        const auto& packet = log->sent[i];
        ASSERT_EQ(packet.size(), 44u);
        uint16_t identifier, sequence;
        std::memcpy(&identifier, packet.data() + 4, 2);
        std::memcpy(&sequence, packet.data() + 6, 2);
        EXPECT_EQ(identifier, static_cast<uint16_t>(::getpid() & 0xFFFF));
        EXPECT_EQ(sequence, i);
        EXPECT_EQ(zyr::web::InternetChecksum(packet.data(), packet.size()), 0);
    }
    EXPECT_EQ(Probe({Echo::Answer, Echo::Answer, Echo::Answer, Echo::Answer}, 100), 0u);
    EXPECT_EQ(log->sent[0].size(), 112u);
}

TEST_F(ProbeHostTest, AnyTimedOutEchoMeansUnreachableAfterAllFour)
{
    EXPECT_EQ(Probe({Echo::Silence, Echo::Silence, Echo::Silence, Echo::Silence}), kHostUnreachable);
    EXPECT_EQ(log->sent.size(), 4u);
    EXPECT_EQ(Probe({Echo::Answer, Echo::Answer, Echo::Silence, Echo::Answer}), kHostUnreachable);
    EXPECT_EQ(log->sent.size(), 4u);
    EXPECT_EQ(Probe({Echo::SendTimeOut, Echo::Answer, Echo::Answer, Echo::Answer}), kHostUnreachable);
    EXPECT_EQ(log->sent.size(), 4u);
    // Traffic that is not the reply to this echo does not count.
    EXPECT_EQ(Probe({Echo::Answer, Echo::StrayThenSilence, Echo::Answer, Echo::Answer}), kHostUnreachable);
}

TEST_F(ProbeHostTest, SocketFailuresEndTheProbe)
{
    EXPECT_EQ(Probe({Echo::Answer, Echo::SendFails, Echo::Answer, Echo::Answer}), kHostUnreachable);
    EXPECT_EQ(log->sent.size(), 2u);
    EXPECT_EQ(Probe({Echo::ReceiveFails, Echo::Answer}), kHostUnreachable);
    EXPECT_EQ(log->sent.size(), 1u);

    EXPECT_EQ(ProbeHost("no-such-host.invalid", 0), kHostUnreachable);
    zyr::web::SetEchoSocketOpener([] { return nullptr; });
    EXPECT_EQ(ProbeHost("127.0.0.1", 0), kHostUnreachable);
}

TEST(SystemProbeTest, LoopbackAnswers)
{
    if (!zyr::web::OpenSystemEchoSocket()) {
        GTEST_SKIP() << "no ICMP socket on this system";
    }
    EXPECT_EQ(ProbeHost("127.0.0.1", 0), 0u);
}

} // namespace
