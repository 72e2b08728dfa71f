#include "app/edit/edit_server.h"

#include <httplib.h>
#include <cstdio>
#include <nlohmann/json.hpp>
#include "app/edit/bounded_server.h"
#include "app/edit/edit_assets.h"
#include "app/edit/edit_requests.h"
#include "app/edit/edit_session.h"
#include "app/edit/edit_token.h"
#include "app/edit/editor_loop.h"
#include "app/host/images/image_out.h"
#include "app/host/input_error.h"
#include "app/host/rollout_actions.h"

using nlohmann::json;

namespace {

constexpr const char* kTokenHeader = "X-Tintrix-Token";

// A refusal is one line, and what it quotes from the request or a file (a colour space's name, say)
// may hold anything: control characters are sent as \xHH, so that none breaks the line or acts on
// the terminal that shows it.
void Refuse(httplib::Response& res, int status, const std::string& why) {
    static const char kHex[] = "0123456789abcdef";
    std::string line;
    for (const char ch : why) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) line += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        else line += ch;
    }
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(line + "\n", "text/plain; charset=utf-8");
}

json BoxJson(const std::optional<WaitingBox>& box) {
    if (!box) return nullptr;
    return json{{"caption", box->caption}, {"text", box->text}, {"buttons", MessageBoxButtons(box->type)}};
}

// "R G B A" as %.9g, which reads back to the same floats: the text `tintrix eval` prints.
std::string RgbaText(const AColor& c) {
    char text[128];
    std::snprintf(text, sizeof text, "%.9g %.9g %.9g %.9g", static_cast<double>(c.r), static_cast<double>(c.g),
                  static_cast<double>(c.b), static_cast<double>(c.a));
    return text;
}

const char* const kStageNames[] = {"source", "pre", "hsl", "hsv", "rgba", "post", "result"};

bool IsPublicAsset(const std::string& path) {
    return path == "/editor.js" || path == "/grading.js" || path == "/colour.js" || path == "/viewer.js" ||
           path == "/editor.css" || path == "/favicon.ico";
}

// The body of `req` into `body`, at most EditServer::kMaxBody bytes; false, with `res` the refusal,
// when it is larger or cannot be read.
bool ReadBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
              std::string& body) {
    const std::size_t limit = EditServer::kMaxBody;
    if (req.has_header("Content-Length")) {
        const std::string& stated = req.get_header_value("Content-Length");
        if (stated.size() > 12 || std::stoull("0" + stated) > limit) {
            // The library reads such a body past, unkept, so that the client (still sending) gets
            // the answer rather than a broken connection; the request's time bound ends a long one.
            reader([](const char*, std::size_t) { return true; });
            Refuse(res, 413, "413 the request body is larger than 1 MiB");
            return false;
        }
    }
    bool tooLarge = false;
    const bool read = reader([&](const char* data, std::size_t n) {
        if (n > limit - body.size()) {
            tooLarge = true;
            return false;
        }
        body.append(data, n);
        return true;
    });
    if (read) return true;
    if (tooLarge) Refuse(res, 413, "413 the request body is larger than 1 MiB");
    else Refuse(res, 400, "bad request: the body could not be read in full");
    return false;
}

QueryValue QueryOf(const httplib::Request& req) {
    return [&req](const char* name) { return req.has_param(name) ? req.get_param_value(name) : std::string(); };
}

std::string FloatBytes(const OutputImage& image) {
    return std::string(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size() * sizeof(float));
}

}  // namespace

struct EditServer::Impl {
    EditorLoop& loop;
    EditSession& session;
    std::string token;
    std::function<void()> quit;
    BoundedServer server;
    int port = 0;

    bool OurHost(const std::string& host) const {
        const std::string p = ":" + std::to_string(port);
        return host == "127.0.0.1" + p || host == "localhost" + p;
    }
    bool OurOrigin(const std::string& origin) const {
        const std::string p = ":" + std::to_string(port);
        return origin == "http://127.0.0.1" + p || origin == "http://localhost" + p;
    }

    httplib::Server::HandlerResponse Check(const httplib::Request& req, httplib::Response& res) {
        using R = httplib::Server::HandlerResponse;
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("X-Frame-Options", "DENY");
        res.set_header("Referrer-Policy", "no-referrer");
        if (req.get_header_value_count("Host") > 1) {
            Refuse(res, 400, "bad request: more than one Host header");
            return R::Handled;
        }
        if (!OurHost(req.get_header_value("Host"))) {
            Refuse(res, 403, "forbidden: the Host header is not this server's address");
            return R::Handled;
        }
        // The page's script and style hold nothing secret, and a browser fetches them by itself,
        // without a header of ours: only they are served to any page of this address.
        if (req.method == "GET" && IsPublicAsset(req.path)) return R::Unhandled;
        // The token comes in the header, which only a script of this page's origin can set; the
        // first load of the page takes it from the URL. No cookie counts: a browser would send it
        // to every server on this host, whatever its port.
        std::string given = req.get_header_value(kTokenHeader);
        if (given.empty() && req.method == "GET" && req.path == "/") given = req.get_param_value("token");
        if (!SameToken(given, token)) {
            Refuse(res, 403, "forbidden: the request does not carry the editor's token");
            return R::Handled;
        }
        if (req.is_multipart_form_data()) {
            Refuse(res, 415, "bad request: the editor's calls take JSON, not form data");
            return R::Handled;
        }
        if (req.method != "GET" && req.method != "HEAD" && req.has_header("Origin") &&
            !OurOrigin(req.get_header_value("Origin"))) {
            Refuse(res, 403, "forbidden: the request comes from another origin");
            return R::Handled;
        }
        return R::Unhandled;
    }

    // Runs `task` on the loop and answers with the state, the waiting box and what to tell the person.
    void Answer(httplib::Response& res, const LoopOutcome& outcome, std::string message = "") {
        if (outcome.refused) {
            Refuse(res, 409, outcome.box ? "a message box is waiting for its answer" : "no message box is waiting");
            return;
        }
        if (outcome.finished && outcome.error) {
            try {
                std::rethrow_exception(outcome.error);
            } catch (const BadRequest& e) {
                // What the request named, found unknown only by the session (a colour space, say).
                Refuse(res, 400, std::string("bad request: ") + e.what());
            } catch (const InputError& e) {
                Refuse(res, 409, e.what());
            } catch (const std::bad_alloc&) {
                Refuse(res, 500, "not enough memory");
            } catch (const std::exception& e) {
                Refuse(res, 500, e.what());
            }
            return;
        }
        json state;
        LoopOutcome read = loop.Run([&] { state = session.State(); });
        if (!read.finished || read.error) {
            // The box opened by the task that just returned holds the loop: report the box alone.
            state = json::object();
        }
        state["box"] = BoxJson(outcome.box);
        state["message"] = message;
        res.set_content(state.dump(), "application/json");
    }

    // A POST handler that gets the request's body, read here within the limit however it is framed
    // (a length, chunks, or neither), rather than by the library, which bounds a stated length only.
    template <class Handle>
    void PostWithBody(const char* path, Handle handle) {
        server.Post(path, [handle](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
            std::string body;
            if (ReadBody(req, res, reader, body)) handle(body, res);
        });
    }

    template <class Parse, class Act>
    void Post(const char* path, Parse parse, Act act) {
        PostWithBody(path, [this, parse, act](const std::string& body, httplib::Response& res) {
            try {
                // The task outlives this handler when it waits in a message box, so it owns what
                // it works on.
                auto job = std::make_shared<std::pair<decltype(parse(body)), std::string>>(parse(body), "");
                LoopOutcome outcome = loop.Run([act, job] { job->second = act(job->first); });
                Answer(res, outcome, outcome.finished ? job->second : "");
            } catch (const BadRequest& e) {
                Refuse(res, 400, std::string("bad request: ") + e.what());
            }
        });
    }

    void Preview(const char* path, bool sample, bool floats) {
        server.Get(path, [this, sample, floats](const httplib::Request& req, httplib::Response& res) {
            const std::string view = req.has_param("view") ? req.get_param_value("view") : "after";
            if (view != "after" && view != "before") {
                Refuse(res, 400, "bad request: view is not before or after");
                return;
            }
            OutputImage image;
            LoopOutcome outcome = loop.Run([&] {
                image = sample ? session.Preview().RenderSample() : session.Preview().RenderPicture(view == "after");
            });
            if (outcome.refused || outcome.error) {
                Answer(res, outcome);
                return;
            }
            res.set_header("X-Preview-Width", std::to_string(image.width));
            res.set_header("X-Preview-Height", std::to_string(image.height));
            if (floats) res.set_content(FloatBytes(image), "application/octet-stream");
            else res.set_content(EncodePreviewPng(image.pixels.data(), image.width, image.height, 4), "image/png");
        });
    }

    // Answers a GET of the scopes of the whole picture or of the window its query names.
    void WindowGet(const char* path, std::function<void(const std::optional<ViewWindow>&, httplib::Response&)> work) {
        server.Get(path, [this, work](const httplib::Request& req, httplib::Response& res) {
            std::optional<ViewWindow> window;
            try {
                window = ParseWindowQuery(QueryOf(req));
            } catch (const BadRequest& e) {
                Refuse(res, 400, std::string("bad request: ") + e.what());
                return;
            }
            LoopOutcome outcome = loop.Run([&] { work(window, res); });
            if (outcome.refused || outcome.error) Answer(res, outcome);
        });
    }

    // Answers a GET with what `work` makes on the loop: JSON, or a PNG of an image.
    void GetOnLoop(const char* path, std::function<void(const httplib::Request&, httplib::Response&)> work) {
        server.Get(path, [this, work](const httplib::Request& req, httplib::Response& res) {
            LoopOutcome outcome = loop.Run([&] { work(req, res); });
            if (outcome.refused || outcome.error) Answer(res, outcome);
        });
    }

    void ScopeRoutes() {
        // The scopes of the whole picture, or of the window the query names.
        WindowGet("/api/scopes", [this](const std::optional<ViewWindow>& window, httplib::Response& res) {
            const PictureScopes& s = session.Preview().Scopes(window);
            json j{{"width", s.width}, {"height", s.height}, {"histogram", HistogramJson(s)},
                   {"stops", StopHistogramJson(s)}, {"nonFinite", NonFiniteJson(s)}, {"aboveOne", s.aboveOne},
                   {"reads", session.Preview().ScopeValues()},
                   // Of the whole picture, whatever window the scopes are of.
                   {"nonFiniteNote", session.Preview().NonFiniteNote()}};
            res.set_content(j.dump(), "application/json");
        });
        WindowGet("/api/scope/parade.png", [this](const std::optional<ViewWindow>& window, httplib::Response& res) {
            const OutputImage image = ParadePicture(session.Preview().Scopes(window));
            res.set_content(EncodePreviewPng(image.pixels.data(), image.width, image.height, 3), "image/png");
        });
        WindowGet("/api/scope/vectorscope.png", [this](const std::optional<ViewWindow>& window,
                                                       httplib::Response& res) {
            const OutputImage image = VectorscopePicture(session.Preview().Scopes(window));
            res.set_content(EncodePreviewPng(image.pixels.data(), image.width, image.height, 3), "image/png");
        });
        server.Get("/api/view.png", [this](const httplib::Request& req, httplib::Response& res) {
            ViewRequest view;
            try {
                view = ParseViewQuery(QueryOf(req));
            } catch (const BadRequest& e) {
                Refuse(res, 400, std::string("bad request: ") + e.what());
                return;
            }
            OutputImage image;
            ViewGrid grid;
            LoopOutcome outcome = loop.Run([&] { image = session.Preview().RenderView(view, grid); });
            if (outcome.refused || outcome.error) {
                Answer(res, outcome);
                return;
            }
            // Where the picture lies: the window in the grid it was rendered on.
            res.set_header("X-View-Grid", std::to_string(grid.gridWidth) + " " + std::to_string(grid.gridHeight));
            res.set_header("X-View-Window", std::to_string(grid.x) + " " + std::to_string(grid.y) + " " +
                                                std::to_string(grid.width) + " " + std::to_string(grid.height));
            res.set_content(EncodePreviewPng(image.pixels.data(), image.width, image.height, image.channels),
                            "image/png");
        });
        GetOnLoop("/api/preview/clip.png", [this](const httplib::Request&, httplib::Response& res) {
            const OutputImage image = session.Preview().RenderClipView();
            res.set_content(EncodePreviewPng(image.pixels.data(), image.width, image.height, 3), "image/png");
        });
        server.Get("/api/probe", [this](const httplib::Request& req, httplib::Response& res) {
            int x = 0, y = 0;
            float stops = 0.0f;
            try {
                x = ParsePixelCoordinate(req.get_param_value("x"), "x");
                y = ParsePixelCoordinate(req.get_param_value("y"), "y");
                stops = ParseStops(req.get_param_value("exposure"));
            } catch (const BadRequest& e) {
                Refuse(res, 400, std::string("bad request: ") + e.what());
                return;
            }
            std::array<AColor, 7> colours, shown;
            LoopOutcome outcome = loop.Run([&] {
                colours = session.Preview().Probe(x, y);
                shown = session.Preview().Shown(colours, stops);
            });
            if (outcome.refused || outcome.error) {
                Answer(res, outcome);
                return;
            }
            // Each stage's values, and beside them the colour the viewer shows for them (through its
            // exposure and display) with the bytes of that colour on the screen.
            json stages = json::array();
            for (int k = 0; k < 7; ++k) {
                const AColor& d = shown[k];
                stages.push_back({{"stage", kStageNames[k]},
                                  {"rgba", RgbaText(colours[k])},
                                  {"display", RgbaText(AColor(d.r, d.g, d.b, colours[k].a))},
                                  {"bytes", {PreviewByte(d.r), PreviewByte(d.g), PreviewByte(d.b)}}});
            }
            res.set_content(json{{"x", x}, {"y", y}, {"stages", stages}}.dump(), "application/json");
        });
    }

    void Routes() {
        ScopeRoutes();
        server.set_payload_max_length(kMaxBody);
        // The library's default also sets SO_REUSEPORT, which would let a second process bind the
        // same port and take a share of the page's requests: only SO_REUSEADDR here.
        server.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        server.set_keep_alive_timeout(1);
        // Only for the order of answering: every request is still checked in full by Check.
        server.TrustHeads([this](std::string_view head) { return HeadShowsToken(head, token); });
        // Answers are written in pieces (headers, then body); without this the last piece waits for
        // the client's delayed acknowledgement, some 40 ms.
        server.set_tcp_nodelay(true);
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            return Check(req, res);
        });
        server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return;
            const char* why = res.status == 413 ? "the request body is larger than 1 MiB"
                              : res.status == 404 ? "not found"
                                                  : "the request was refused";
            res.set_content(std::to_string(res.status) + " " + why + "\n", "text/plain; charset=utf-8");
        });
        server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
            const EditAsset* page = FindEditAsset("index.html");
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' blob:; object-src 'none'; base-uri 'none'; "
                           "frame-ancestors 'none'; form-action 'none'");
            res.set_content(reinterpret_cast<const char*>(page->data), page->size, page->mimeType);
        });
        for (const char* name : {"editor.js", "grading.js", "colour.js", "viewer.js", "editor.css"}) {
            server.Get(std::string("/") + name, [name](const httplib::Request&, httplib::Response& res) {
                const EditAsset* a = FindEditAsset(name);
                res.set_content(reinterpret_cast<const char*>(a->data), a->size, a->mimeType);
            });
        }
        // Browsers ask for an icon of their own accord; there is none.
        server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        server.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
            json state;
            LoopOutcome outcome = loop.Run([&] { state = session.State(); });
            if (outcome.refused || outcome.error) {
                // A box waits: the page shows it again (after a reload, say).
                if (outcome.refused) {
                    json j{{"box", BoxJson(outcome.box)}, {"message", ""}};
                    res.set_content(j.dump(), "application/json");
                } else {
                    Answer(res, outcome);
                }
                return;
            }
            state["box"] = nullptr;
            state["message"] = "";
            res.set_content(state.dump(), "application/json");
        });
        Post("/api/action", ParseControlAction, [this](const ControlAction& a) {
            session.Act(a);
            return std::string();
        });
        Post("/api/page", ParsePageRequest, [this](const PageRequest& p) {
            session.SetPageOpen(p.page, p.open);
            return std::string();
        });
        Post("/api/time", ParseFrameRequest, [this](int frame) {
            session.SetFrame(frame);
            return std::string();
        });
        Post("/api/colour", ParseColourRequest, [this](const ColourRequest& r) {
            session.Preview().ChooseColour(r);
            return std::string();
        });
        Post("/api/undo", [](const std::string& body) { ParseEmptyRequest(body); return 0; },
             [this](int) { return session.Undo() ? std::string() : std::string("nothing to undo"); });
        Post("/api/redo", [](const std::string& body) { ParseEmptyRequest(body); return 0; },
             [this](int) { return session.Redo() ? std::string() : std::string("nothing to redo"); });
        Post("/api/save", [](const std::string& body) { ParseEmptyRequest(body); return 0; },
             [this](int) { return session.Save(); });
        PostWithBody("/api/answer", [this](const std::string& body, httplib::Response& res) {
            try {
                const int answer = ParseAnswer(body);
                Answer(res, loop.Answer(answer));
            } catch (const BadRequest& e) {
                Refuse(res, 400, std::string("bad request: ") + e.what());
            }
        });
        PostWithBody("/api/quit", [this](const std::string& body, httplib::Response& res) {
            try {
                ParseEmptyRequest(body);
            } catch (const BadRequest& e) {
                Refuse(res, 400, std::string("bad request: ") + e.what());
                return;
            }
            res.set_header("Connection", "close");
            res.set_content("{\"quit\":true}", "application/json");
            quit();
        });
        Preview("/api/preview/image.png", false, false);
        Preview("/api/preview/image.f32", false, true);
        Preview("/api/preview/sample.png", true, false);
        Preview("/api/preview/sample.f32", true, true);
        // Bodies sent anywhere else are refused unread.
        const auto unread = [](int status, const char* why) {
            return [status, why](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
                Refuse(res, status, why);
            };
        };
        server.Post(".*", unread(404, "not found"));
        server.Put(".*", unread(405, "method not allowed"));
        server.Patch(".*", unread(405, "method not allowed"));
        server.Delete(".*", unread(405, "method not allowed"));
    }
};

EditServer::EditServer(EditorLoop& loop, EditSession& session, std::string token, std::function<void()> quit)
    : impl_(new Impl{loop, session, std::move(token), std::move(quit), {}, 0}) {
    impl_->Routes();
}

EditServer::~EditServer() = default;

int EditServer::Bind(int port) {
    const int got = impl_->server.Listen("127.0.0.1", port);
    if (got <= 0) throw InputError("edit: --port " + std::to_string(port) + ": cannot listen on 127.0.0.1 at that port");
    impl_->port = got;
    return got;
}

void EditServer::Serve() { impl_->server.listen_after_bind(); }

void EditServer::Stop() { impl_->server.Halt(); }
