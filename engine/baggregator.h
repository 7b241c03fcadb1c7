// The aggregator: every worker folds its computed vertices and blocks into a partial value,
// the master folds the partials in rank order, and every worker sees the final value in
// the next superstep. An application names its partial and final types here.
#pragma once

template <class VertexT, class BlockT, class PartialT, class FinalT>
class BAggregator {
public:
    typedef VertexT VertexType;
    typedef BlockT BlockType;
    typedef PartialT PartialType;
    typedef FinalT FinalType;

    virtual void init() = 0;
    virtual void stepPartialV(VertexT* v) = 0;
    virtual void stepPartialB(BlockT* b) = 0;
    virtual void stepFinal(PartialT* part) = 0;
    virtual PartialT* finishPartial() = 0;
    virtual FinalT* finishFinal() = 0;
};
