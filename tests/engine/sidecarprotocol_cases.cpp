// Raw wire texts for the protocol tests. Kept out of the test class's file: the meta-object compiler
// does not understand raw string literals.
#include "sidecarprotocol_cases.h"

// Decoding: raw text, then the rendered message or "FAIL " and the error's description; an empty
// expectation means "not valid JSON" (the rest of that description is the parser's own wording).
QList<ProtocolCase> inboundCases()
{
    // A pid past 2^53 must come back digit for digit, which a double could not do. Type names
    // match only in their exact case. An absent or null turnId renders as "-", while an empty one
    // renders as "". An absent or null affectsFilesystem reads as false. Unknown keys such as
    // workspaceId in skills_list are ignored. Error paths name array elements by index, as in
    // "skills.1.description". The three malformed UTF-8 rows must fail as invalid UTF-8 and must
    // not be decoded with replacement characters.
    return {
        {"pong", R"({"type":"pong"})", "pong"},
        {"ready", R"({"type":"ready","pid":4242})", "ready pid=4242"},
        {"ready large pid", R"({"type":"ready","pid":9007199254740993})", "ready pid=9007199254740993"},
        {"ready pid string", R"({"type":"ready","pid":"4242"})",
         "FAIL typeMismatch at \"pid\": Expected an integer but found a string instead."},
        {"ready pid fraction", R"({"type":"ready","pid":1.5})",
         "FAIL typeMismatch at \"pid\": Expected an integer but found a number instead."},
        {"echo", R"({"type":"echo","text":"hi"})", "echo text=hi"},
        {"configured", R"({"sessionId":"S","type":"configured","workspaceId":"/w"})", "configured ws=/w s=S"},
        {"type in other case", R"({"type":"Pong"})",
         "FAIL dataCorrupted at \"type\": unknown sidecar message type: Pong"},
        {"unknown type", R"({"type":"assistant_thinking"})",
         "FAIL dataCorrupted at \"type\": unknown sidecar message type: assistant_thinking"},
        {"no type", R"({"text":"hi"})",
         "FAIL keyNotFound at \"type\": No value associated with key \"type\"."},
        {"type number", R"({"type":7})",
         "FAIL typeMismatch at \"type\": Expected a string but found a number instead."},
        {"type null", R"({"type":null})",
         "FAIL valueNotFound at \"type\": Expected a string but found null instead."},
        {"not json", "hello", ""},
        {"array", R"([{"type":"pong"}])",
         "FAIL typeMismatch at the message: Expected a JSON object but found an array instead."},
        {"delta", R"({"type":"assistant_delta","workspaceId":"/w","sessionId":"S","turnId":"T","text":"hi"})",
         R"(assistant_delta ws=/w s=S turn="T" text=hi)"},
        {"delta without turn", R"({"type":"assistant_delta","workspaceId":"/w","sessionId":"S","text":"hi"})",
         "assistant_delta ws=/w s=S turn=- text=hi"},
        {"delta null turn",
         R"({"type":"assistant_delta","workspaceId":"/w","sessionId":"S","turnId":null,"text":"hi"})",
         "assistant_delta ws=/w s=S turn=- text=hi"},
        {"delta empty turn",
         R"({"type":"assistant_delta","workspaceId":"/w","sessionId":"S","turnId":"","text":""})",
         R"(assistant_delta ws=/w s=S turn="" text=)"},
        {"delta without text", R"({"type":"assistant_delta","workspaceId":"/w","sessionId":"S"})",
         "FAIL keyNotFound at \"text\": No value associated with key \"text\"."},
        {"delta turn number",
         R"({"type":"assistant_delta","workspaceId":"/w","sessionId":"S","turnId":3,"text":""})",
         "FAIL typeMismatch at \"turnId\": Expected a string but found a number instead."},
        {"delta without workspace", R"({"type":"assistant_delta","sessionId":"S","text":"x"})",
         "FAIL keyNotFound at \"workspaceId\": No value associated with key \"workspaceId\"."},
        {"start", R"({"type":"assistant_start","workspaceId":"/w","sessionId":"S"})",
         "assistant_start ws=/w s=S turn=-"},
        {"done",
         R"({"type":"assistant_done","workspaceId":"/w","sessionId":"S","turnId":"T","fullText":"all"})",
         R"(assistant_done s=S turn="T" full=all)"},
        {"done without fullText", R"({"type":"assistant_done","workspaceId":"/w","sessionId":"S"})",
         "FAIL keyNotFound at \"fullText\": No value associated with key \"fullText\"."},
        {"cancelled", R"({"type":"assistant_cancelled","workspaceId":"/w","sessionId":"S","turnId":"T"})",
         R"(assistant_cancelled s=S turn="T")"},
        {"tool call",
         R"({"type":"tool_call","workspaceId":"/w","sessionId":"S","toolCallId":"c1","tool":"bash",)"
         R"("input":"[1,2]","state":"awaiting_approval","riskReason":"runs commands"})",
         R"(tool_call s=S turn=- call=c1 tool=bash input=[1,2] state="awaiting_approval" risk="runs commands")"},
        {"tool call input object",
         R"({"type":"tool_call","workspaceId":"/w","sessionId":"S","toolCallId":"c1","tool":"bash","input":{}})",
         "FAIL typeMismatch at \"input\": Expected a string but found an object instead."},
        {"tool call risk number",
         R"({"type":"tool_call","workspaceId":"/w","sessionId":"S","toolCallId":"c","tool":"t","input":"",)"
         R"("riskReason":5})",
         "FAIL typeMismatch at \"riskReason\": Expected a string but found a number instead."},
        {"tool call risk null",
         R"({"type":"tool_call","workspaceId":"/w","sessionId":"S","toolCallId":"c","tool":"t","input":"",)"
         R"("riskReason":null,"state":null})",
         "tool_call s=S turn=- call=c tool=t input= state=- risk=-"},
        {"tool progress",
         R"({"type":"tool_progress","workspaceId":"/w","sessionId":"S","toolCallId":"c","tool":"t","text":"x"})",
         "tool_progress s=S call=c tool=t text=x state=-"},
        {"tool progress without text",
         R"({"type":"tool_progress","workspaceId":"/w","sessionId":"S","toolCallId":"c","tool":"t"})",
         "FAIL keyNotFound at \"text\": No value associated with key \"text\"."},
        {"tool result default fs",
         R"({"type":"tool_result","workspaceId":"/w","sessionId":"S","toolCallId":"c","tool":"t","output":"o"})",
         "tool_result s=S call=c output=o state=- error=- fs=false"},
        {"tool result fs true",
         R"({"type":"tool_result","workspaceId":"/w","sessionId":"S","toolCallId":"c","tool":"t","output":"o",)"
         R"("state":"output_error","errorText":"bad","affectsFilesystem":true})",
         R"(tool_result s=S call=c output=o state="output_error" error="bad" fs=true)"},
        {"tool result fs null",
         R"({"type":"tool_result","workspaceId":"/w","sessionId":"S","toolCallId":"c","tool":"t","output":"o",)"
         R"("affectsFilesystem":null})",
         "tool_result s=S call=c output=o state=- error=- fs=false"},
        {"tool result fs string",
         R"({"type":"tool_result","workspaceId":"/w","sessionId":"S","toolCallId":"c","tool":"t","output":"o",)"
         R"("affectsFilesystem":"true"})",
         "FAIL typeMismatch at \"affectsFilesystem\": Expected a boolean but found a string instead."},
        {"open preview",
         R"({"type":"open_preview","workspaceId":"/w","sessionId":"S","turnId":"T","path":"a.md"})",
         R"(open_preview s=S turn="T" path=a.md)"},
        {"skills empty", R"({"type":"skills_list","requestId":"R","skills":[]})",
         "skills_list req=R skills=[]"},
        {"skills",
         R"({"type":"skills_list","requestId":"R","workspaceId":"ignored","skills":)"
         R"([{"name":"a","description":"A","extra":1},{"name":"b","description":""}]})",
         "skills_list req=R skills=[a:A,b:]"},
        {"skills element lacks description",
         R"({"type":"skills_list","requestId":"R","skills":[{"name":"a","description":"A"},{"name":"b"}]})",
         "FAIL keyNotFound at \"skills.1.description\": No value associated with key \"description\"."},
        {"skills element not object", R"({"type":"skills_list","requestId":"R","skills":["a"]})",
         "FAIL typeMismatch at \"skills.0\": Expected an object but found a string instead."},
        {"skills not array", R"({"type":"skills_list","requestId":"R","skills":{}})",
         "FAIL typeMismatch at \"skills\": Expected an array but found an object instead."},
        {"error only message", R"({"type":"error","message":"boom"})", "error message=boom ws=- s=- turn=-"},
        {"error full", R"({"type":"error","message":"boom","workspaceId":"/w","sessionId":"S","turnId":"T"})",
         R"(error message=boom ws="/w" s="S" turn="T")"},
        {"error message number", R"({"type":"error","message":1})",
         "FAIL typeMismatch at \"message\": Expected a string but found a number instead."},
        {"unicode text", "{\"type\":\"echo\",\"text\":\"caf\xc3\xa9 \xf0\x9f\x91\x8d\"}",
         "echo text=caf\xc3\xa9 \xf0\x9f\x91\x8d"},
        {"invalid utf-8", "{\"type\":\"echo\",\"text\":\"caf\xc3\"}",
         "FAIL dataCorrupted at the message: The given data was not valid UTF-8."},
        {"overlong utf-8", "{\"type\":\"echo\",\"text\":\"\xc0\xaf\"}",
         "FAIL dataCorrupted at the message: The given data was not valid UTF-8."},
        {"encoded surrogate", "{\"type\":\"echo\",\"text\":\"\xed\xa0\x80\"}",
         "FAIL dataCorrupted at the message: The given data was not valid UTF-8."},
        {"truncated", R"({"type":"echo","text":"hi")", ""},
    };
}

// Encoding: the exact bytes of each outbound message shape, in the order the test builds them.
QList<ProtocolCase> outboundCases()
{
    // Each row's raw bytes are the exact expected encoding, including key order, so reordering the
    // rows or the test's build steps breaks the pairing. The user_message row escapes the quote
    // and the newline but keeps the non-ASCII text as raw UTF-8 bytes. An empty toolCallId in
    // deny_tool_call is still written out.
    return {
        {"configure",
         R"({"type":"configure","workspaceId":"/home/me/site",)"
         R"("sessionId":"S1","cwd":"/home/me/site"})",
         ""},
        {"user_message",
         "{\"type\":\"user_message\",\"workspaceId\":\"/w\",\"sessionId\":\"S1\","
         "\"turnId\":\"T1\",\"text\":\"h\xc3\xa9 \\\"quoted\\\"\\n\","
         "\"modelId\":\"claude-sonnet-4-6\"}",
         ""},
        {"user_message hosted",
         R"({"type":"user_message","workspaceId":"/w","sessionId":"S1","turnId":"T1",)"
         R"("text":"","modelId":"kavri:anthropic/claude-sonnet-4.6",)"
         R"("hosted":{"baseURL":"https://api.example.invalid","accessToken":"tok"}})",
         ""},
        {"cancel_turn", R"({"type":"cancel_turn","sessionId":"S1","turnId":"T1"})", ""},
        {"approve_tool_call", R"({"type":"approve_tool_call","sessionId":"S1","toolCallId":"c1"})", ""},
        {"deny_tool_call", R"({"type":"deny_tool_call","sessionId":"S1","toolCallId":""})", ""},
        {"list_skills", R"({"type":"list_skills","requestId":"R1","cwd":"/w"})", ""},
        {"echo", R"({"type":"echo","text":"x"})", ""},
        {"ping", R"({"type":"ping"})", ""},
    };
}
